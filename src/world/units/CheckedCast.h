// A checked downcast for the AI's hot paths. Nearly every object asked about is exactly the class
// asked for, which the type's identity answers with one comparison; anything else (a derived class,
// a test double) takes the full checked cast, so the answer is always that of dynamic_cast.
#pragma once
#include <typeinfo>

template <class T, class B>
T* CheckedCast(B* object)
{
    if (object == nullptr)
        return nullptr;
    if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}
