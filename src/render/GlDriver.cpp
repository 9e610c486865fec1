#include "render/GlDriver.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

bool isDriver(const char* path) {
    static constexpr char kSuffix[] = "_dri.so";
    const std::size_t length = std::strlen(path);
    const std::size_t suffix = sizeof(kSuffix) - 1;
    return length > suffix && std::strcmp(path + length - suffix, kSuffix) == 0;
}

int keepIfDriver(dl_phdr_info* info, std::size_t, void* kept) {
    // Opening a loaded file again with RTLD_NODELETE marks it to stay until exit; RTLD_NOLOAD
    // never loads anything new. The handle's reference is meant to be kept.
    if (isDriver(info->dlpi_name) &&
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr) {
        ++*static_cast<int*>(kept);
    }
    return 0;
}

int findDriver(dl_phdr_info* info, std::size_t, void*) {
    return isDriver(info->dlpi_name) ? 1 : 0;
}

} // namespace

int GlDriver::keepLoaded() {
    int kept = 0;
    dl_iterate_phdr(keepIfDriver, &kept);
    return kept;
}

bool GlDriver::loaded() {
    return dl_iterate_phdr(findDriver, nullptr) != 0;
}
