#pragma once

#include "platform/animation/animation.h"
#include "platform/animation/layer.h"

// Fills a basic animation's missing ends so that it no longer depends on the layer it runs on
// (numbers read as doubles): without a from value, to - by when both are there, else the value
// the layer presents now (its model value when it has no presentation); without a to value,
// from + by when both are there, else the layer's model value.
void KRVPrefillCABasicAnimation(const platform::Layer& layer, platform::BasicAnimation& animation);
