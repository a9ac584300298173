#pragma once

#include "vlook.h"

// Makes one look current for a case and puts the default (newer) one back,
// so no case leaks its look into the next.
class LookScope
{
public:
    explicit LookScope(bool older) { VLook::setCurrent(older ? VLook::older() : VLook::newer()); }
    ~LookScope() { VLook::setCurrent(VLook::newer()); }
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;
};
