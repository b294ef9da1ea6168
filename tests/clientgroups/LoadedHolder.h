#pragma once

#include <functional>

// A holder loaded with `fill` applied to a default structure.
template <class H>
H Loaded(const std::function<void(typename H::Struct&)>& fill)
{
    typename H::Struct data{};
    fill(data);
    H holder;
    holder.SetFromStruct(data);
    return holder;
}
