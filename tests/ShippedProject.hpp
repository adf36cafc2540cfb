// The shipped project (the scenes folder's assets and build list), read once from the source
// tree, and quiet runtimes over it: the tests, the unset-reference sweep and the fuzz targets start
// every case from the same project without reading it again.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Extensions.hpp"
#include "engine/Runtime.hpp"

namespace shipped {

inline std::string scenes_folder() { return std::string(CURBSIDE_SOURCE_DATA) + "/scenes"; }

struct Project {
    engine::Assets assets;
    std::vector<std::string> build_list;
};

inline const Project& project() {
    static const Project p = [] {
        engine::Runtime rt;
        rt.log().set_stream(nullptr);
        rt.set_scenes_folder(scenes_folder());
        rt.load_project();
        return Project{rt.assets(), rt.build_list()};
    }();
    return p;
}

// A runtime with its log silenced, the shipped project loaded and the scenarios' services
// installed; the source tree is its data folder (the tests' pictures and recordings).
inline std::unique_ptr<engine::Runtime> runtime() {
    auto rt = std::make_unique<engine::Runtime>();
    rt->log().set_stream(nullptr);
    rt->set_scenes_folder(scenes_folder());
    rt->app().set_setting("data", CURBSIDE_SOURCE_DATA);
    rt->assets() = project().assets;
    rt->set_build_list(project().build_list);
    engine::install_extensions(*rt, engine::RunMode::Scenario);
    return rt;
}

}  // namespace shipped
