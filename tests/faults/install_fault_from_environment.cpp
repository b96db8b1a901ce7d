// Linked into bramblet-patch-with-faults, a test build of bramblet-patch: puts
// the fault plan of BRAMBLET_TEST_FAULT in place before main runs.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fault_injector.h"

namespace {

std::unique_ptr<FaultInjector> InstallFromEnvironment()
{
    const char* text = std::getenv(kFaultVariable);
    if (text == nullptr)
        return nullptr;
    const std::optional<FaultPlan> plan = FaultPlan::FromText(text);
    if (!plan) {
        std::fprintf(stderr, "%s: not a fault plan: %s\n", kFaultVariable, text);
        std::exit(70);
    }
    return std::make_unique<FaultInjector>(*plan);
}

const std::unique_ptr<FaultInjector> g_injector = InstallFromEnvironment();

}  // namespace
