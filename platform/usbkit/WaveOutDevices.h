// The playback devices of the system in their order ("wave-out" devices): the
// USB-phone kit is recognised by the product name of the first one.
#pragma once

#include <QStringList>

#include <functional>

namespace WaveOutDevices {

// The product name of playback device `index`; empty when there is none.
QString ProductName(int index);

// Where the names come from: the sound cards of the system by default (their
// long names, which carry the maker and product of a USB device); an empty
// function restores that. For tests.
using NameSource = std::function<QStringList()>;
void SetNameSource(NameSource source);

} // namespace WaveOutDevices
