#pragma once
// Small helpers over the VST3 base interface, shared by the bundle's own
// factory and component and by the test host that loads the bundle.

#include "pluginterfaces/base/funknown.h"

namespace ovvst3
{
// The object's interface, with a reference the caller releases, or null
// when the object is null or does not have it.
template <typename Interface>
Interface* Query(Steinberg::FUnknown* object)
{
    void* p = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &p) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*>(p);
}

// Releases a reference and clears the pointer; a null pointer is left alone.
template <typename Interface>
void Release(Interface*& p)
{
    if (p != nullptr)
        p->release();
    p = nullptr;
}

// queryInterface of an object that is not reference-counted on its own and
// offers just one interface (and FUnknown).
template <typename Interface>
Steinberg::tresult QueryOnly(void* self, const Steinberg::TUID queried, void** obj)
{
    using Steinberg::FUnknownPrivate::iidEqual;
    if (iidEqual(queried, Interface::iid) || iidEqual(queried, Steinberg::FUnknown::iid))
    {
        *obj = self;
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}
} // namespace ovvst3
