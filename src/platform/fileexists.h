#pragma once

#include <QString>

namespace Main {

// True only when path names an existing regular file (symbolic links followed) whose time of last
// change can be read. False for an empty path, a missing file, a folder, a pipe or device, a path
// that ends in a separator and a path with a NUL in it. Returns at once, reports nothing and never
// throws.
bool FileExists(const QString& path) noexcept;

} // namespace Main
