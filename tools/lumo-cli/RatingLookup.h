#pragma once
// The CT rating a command reads a record against: the one the record library keeps for the
// record's CT (this PC's ratings file taken in first), or, with a class given for the run, that
// class over the library's other settings of the CT.

#include "records/CtRating.h"
#include "records/luTest.h"
#include "tools/lumo-cli/Cli.h"

#include <string>

namespace lumo::cli {

// Done with `rating` set; otherwise the status, with the message written: a class that does
// not parse or a record whose CT has no rating (BadInput), a library that cannot be read
// (Failed). `classText` null: the library's class. url: the --library option (empty: the file
// on this PC).
ExitStatus ratingForRecord(const luTest& record, const std::string& file,
                           const std::string* classText, const std::string& url, Io& io,
                           CtRating& rating);

} // namespace lumo::cli
