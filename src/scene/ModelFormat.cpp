/*
 * Narrows an importer down to a single reader. Each registered reader is first identified by its
 * description and asked whether it claims the path's extension. If none claims it, the known
 * readers look at the file's content. The rest are then unregistered and deleted, so the importer
 * cannot fall back on them.
 */
#include "scene/ModelFormat.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct Reader {
    const char* name; // as the import library describes it
    ModelFormat::Kind kind;
};

// The names are compared exactly: a reader whose description differs from its entry counts as
// Kind::None and is removed.
const Reader kReaders[] = {
    {"Wavefront Object Importer", ModelFormat::Kind::Obj},
    {"OFF Importer", ModelFormat::Kind::Off},
    {"Stereolithography (STL) Importer", ModelFormat::Kind::Stl},
    {"glTF2 Importer", ModelFormat::Kind::Gltf},
};

ModelFormat::Kind kindOf(Assimp::BaseImporter& reader) {
    const aiImporterDesc* info = reader.GetInfo();
    for (const Reader& known : kReaders) {
        if (info != nullptr && info->mName != nullptr &&
            std::strcmp(info->mName, known.name) == 0) {
            return known.kind;
        }
    }
    return ModelFormat::Kind::None;
}

// Whether the reader claims `path` by its end, compared without case as the importer does.
bool claims(Assimp::BaseImporter& reader, const std::string& path) {
    std::set<std::string> extensions;
    reader.GetExtensionList(extensions);
    for (const std::string& extension : extensions) {
        // The dot is part of the comparison, so "chair.obj" matches "obj" but "chairobj" does not.
        const std::string end = "." + extension;
        // The length test must come first, or the iterator would start before the beginning of a
        // short path.
        if (end.size() <= path.size() &&
            std::equal(end.begin(), end.end(), path.end() - static_cast<long>(end.size()),
                       [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) ==
                                  std::tolower(static_cast<unsigned char>(b));
                       })) {
            return true;
        }
    }
    return false;
}

} // namespace

ModelFormat::Kind ModelFormat::keepReader(Assimp::Importer& importer, const std::string& path,
                                          std::string& problem) {
    problem.clear();
    Assimp::BaseImporter* chosen = nullptr;
    Kind kind = Kind::None;
    bool namedOtherKind = false;
    std::vector<Assimp::BaseImporter*> used;
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        const Kind readerKind = kindOf(*reader);
        if (readerKind == Kind::None) {
            namedOtherKind = namedOtherKind || claims(*reader, path);
        } else {
            used.push_back(reader);
            // The first known reader to claim the name wins, in the importer's own order. A claim
            // by an unknown reader then no longer matters.
            if (chosen == nullptr && claims(*reader, path)) {
                chosen = reader;
                kind = readerKind;
            }
        }
    }
    if (chosen == nullptr && namedOtherKind) {
        problem = "Models of this kind are not read (the game reads OBJ, OFF, STL and glTF 2 "
                  "files)";
    } else if (chosen == nullptr) {
        for (Assimp::BaseImporter* reader : used) {
            // Opens the file through the importer's file system, which is why that must be set
            // beforehand.
            if (reader->CanRead(path, importer.GetIOHandler(), true)) {
                chosen = reader;
                kind = kindOf(*reader);
                break;
            }
        }
    }
    // Runs from the back because unregistering shortens the list: going forwards, the reader after
    // a removed one would be skipped. With nothing chosen, every reader goes.
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        if (reader != chosen) {
            importer.UnregisterLoader(reader);
            delete reader; // unregistering hands the reader back
        }
    }
    return kind;
}
