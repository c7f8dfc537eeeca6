// The media engine's functions are looked up in its shared library when first
// used, so that programs link without it and report its absence as an error
// instead of failing to start. LP(linphone_x)(args) calls linphone_x.
#pragma once

namespace LinphoneApi {

// Whether the library could be loaded (loads it on the first call).
bool available();
// The address of an exported function, null when missing.
void* lookup(const char* name);

template <typename F>
F resolve(const char* name)
{
    return reinterpret_cast<F>(lookup(name));
}

} // namespace LinphoneApi

#define LP(name) ([]() { static const auto fn = ::LinphoneApi::resolve<decltype(&name)>(#name); return fn; }())
