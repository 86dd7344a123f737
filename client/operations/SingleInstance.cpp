#include "client/operations/SingleInstance.h"

#include "base/SecurityDescriptor.h"

#include <utility>

SingleInstanceClaim ClaimSingleInstance(GateObjects& objects) {
    SingleInstanceClaim claim;
    base::UniqueSecurityDescriptor descriptor;
    if (base::DescriptorFromSddl(kSingleInstanceSddl, descriptor) != ERROR_SUCCESS) {
        return claim;  // no descriptor, no signal: this client runs unprotected
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
    base::UniqueHandle mutex = objects.Create(kSingleInstanceMutexName, attributes, existed, error);
    if (!mutex.valid()) {
        // A name made by someone else with rights that shut us out: not a client of ours either.
        return claim;
    }
    if (existed) {
        claim.anotherClientRuns = IsSuiteGate(objects.OwnerAndRights(mutex.get()));
        return claim;  // either way this handle is not held: a squatter's object is no signal
    }
    claim.mutex = std::move(mutex);
    return claim;
}

SingleInstanceClaim ClaimSingleInstance() {
    SystemGateObjects objects;
    return ClaimSingleInstance(objects);
}
