#pragma once
// The CT ratings a library keeps for its team, by the CT's identity (records/CtIdentity.h):
// every PC on one library assesses a CT against one rating. A change replaces the rating
// whole, last writer wins, and the library keeps when it was made and by whom. Texts are
// UTF-8. Used on the thread of its RecordLibrary.

#include "records/CtRating.h"

#include <optional>
#include <string>
#include <vector>

namespace lumo {

class RecordLibrary;

struct KeptRating {
    std::string manufacturer, serial; // as they were typed when the rating was first kept
    CtRating rating;
    std::string changedAt; // "YYYY-MM-DD HH:MM:SS UTC"
    std::string changedBy; // the login name of the user who set it
};

// "set 2027-01-05 03:10:00 UTC by alice"
std::string ratingChangeText(const KeptRating& kept);

class RatingStore {
  public:
    explicit RatingStore(RecordLibrary& library) : library_(library) {}

    // The CT's rating, or an empty one when none is kept (or the serial number is blank);
    // nullopt on a failure, with the library's error().
    std::optional<std::optional<KeptRating>> find(const std::string& manufacturer,
                                                  const std::string& serial);
    // Every rating kept, by manufacturer and serial number.
    std::optional<std::vector<KeptRating>> all();

    // Keeps the rating of a CT, replacing what was kept, as set now by user. False with the
    // library's error(); a blank serial number or a rating with a problem is refused.
    bool set(const std::string& manufacturer, const std::string& serial, const CtRating& rating,
             const std::string& user);
    // Forgets a CT's rating: true when one was kept, false when none was; nullopt on a
    // failure.
    std::optional<bool> clear(const std::string& manufacturer, const std::string& serial);

    // Takes in the ratings of a PC's own file, once for each marker (the file and this PC):
    // a CT the library already rates keeps the library's rating. The number taken in, or 0
    // when the marker was met before; nullopt on a failure (nothing is taken in then).
    std::optional<int> importOnce(const std::string& marker,
                                  const std::vector<KeptRating>& ratings);

  private:
    RecordLibrary& library_;
};

} // namespace lumo
