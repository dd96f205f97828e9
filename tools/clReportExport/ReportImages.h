#pragma once
// The pictures a report names: read by the bytes of their names, decoded once, and the first
// one that cannot be read remembered for the error.

#include <QColor>
#include <QImage>

#include <map>
#include <string>

namespace lumo::reportgen {

struct Images {
    std::map<std::string, QImage> cache;
    std::string missing;
    // An empty name is "no image"; a named file that cannot be read is an error, unless the
    // picture is optional (the logo).
    const QImage* get(const std::string& path, bool optional = false);
    // A named picture the page draws from the data instead: it must be there (the data
    // promises it) but is not decoded.
    bool check(const std::string& path);
    // The colour of a swatch picture (its centre); invalid where it cannot be read.
    QColor swatch(const std::string& path);
};

} // namespace lumo::reportgen
