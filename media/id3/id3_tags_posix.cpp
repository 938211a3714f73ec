#include "media/id3/id3_tags.h"

#include "base/shared_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>

// Present when the program links the module's code (the tests); the plug-in and the agent load the module.
extern "C" __attribute__((weak, visibility("hidden"))) void
VellNewID3Tags(std::unique_ptr<vell::id3::ID3Tags>*);

namespace vell::id3 {
namespace {

struct Functions {
    NewID3TagsEntry VellNewID3Tags = nullptr;
};

// The file of the program or shared object that holds this code: the plug-in's module or the agent.
std::filesystem::path HolderFile() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&HolderFile), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        return map->l_name;
    std::error_code error; // the program itself, whose link map has no name
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

Status Resolve(const SharedLibraries& libraries, Functions& functions) {
    return ResolveFunction(libraries, "VellNewID3Tags", functions.VellNewID3Tags);
}

// The module beside the file that holds this code, loaded once.
const ResolvedFunctions<Functions>& TheModule() {
    static const ResolvedFunctions<Functions> module = [] {
        if (&::VellNewID3Tags != nullptr)
            return ResolvedFunctions<Functions>{{&::VellNewID3Tags}, Status::Ok()};
        const std::string path = (HolderFile().parent_path() / VELL_ID3_MODULE).string();
        return LoadFunctions<Functions>({path.c_str()}, &Resolve);
    }();
    return module;
}

} // namespace

Result<std::unique_ptr<ID3Tags>> NewID3Tags() {
    const ResolvedFunctions<Functions>& module = TheModule();
    if (!module.status.ok())
        return module.status;
    std::unique_ptr<ID3Tags> tags;
    module.functions.VellNewID3Tags(&tags);
    return tags;
}

} // namespace vell::id3
