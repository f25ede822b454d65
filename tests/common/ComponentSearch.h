#pragma once
// Finding the children of a component tree by type or by name.

#include <juce_gui_basics/juce_gui_basics.h>

namespace brtest
{
// Every component of type T in the tree below c (c included), depth first.
template <typename T>
void FindAll(juce::Component* c, juce::Array<T*>& out)
{
    if (auto* t = dynamic_cast<T*>(c))
        out.add(t);
    for (auto* child : c->getChildren())
        FindAll(child, out);
}

// The first component of type T named `name` in the tree below c.
template <typename T = juce::Component>
T* FindNamed(juce::Component* c, const juce::String& name)
{
    if (c == nullptr)
        return nullptr;
    if (c->getName() == name)
        if (auto* t = dynamic_cast<T*>(c))
            return t;
    for (auto* child : c->getChildren())
        if (auto* found = FindNamed<T>(child, name))
            return found;
    return nullptr;
}
} // namespace brtest
