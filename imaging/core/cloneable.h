// The copy interface of polymorphic values that are copied through a base
// pointer: colour transformers, MRC canvases and their objects.
#pragma once

template <class T> class Cloneable {
public:
    virtual ~Cloneable() = default;
    // A new object of the same class and parameters, owned by the caller.
    virtual T* clone() const = 0;
};
