#pragma once

#include <string>

// Checks a glTF 2 file (JSON or a binary ".glb" container) before the import library reads it:
// that library trusts the lengths a file declares and reads past its buffers when an accessor
// or a buffer view reaches beyond them.
class GltfCheck {
  public:
    // Whether every buffer holds the bytes it declares (a data: URI, a file beside the model or
    // the binary chunk), every buffer view lies within its buffer and every accessor within its
    // view, its stride included, with no overflow in those sums. False, with the reason in
    // `problem`, for a file that fails or cannot be checked (sparse accessors, numbers that are
    // not whole, names of buffer files outside the model's folder); true for a file that cannot
    // be read at all, which the importer reports itself.
    static bool check(const std::string& path, std::string& problem);
};
