// The kernel functions whose imports the simulator takes over on Windows (see
// sim_import_routing_windows.cpp for why): each system function with the simulator's version.
#pragma once

#include <vector>

namespace vireo::sim {

struct ImportRoute {
    void* system;  // the function as the system exports it
    void* routed;  // the simulator's version, put in its place in the import tables
};

std::vector<ImportRoute> KernelCallRoutes();

}  // namespace vireo::sim
