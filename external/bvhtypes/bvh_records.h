#pragma once
// Plain records that cross into the 3D stage. Layouts are fixed: other libraries pass
// them by pointer.
#include <cstdint>

struct BVH_FRAME {
    uint64_t count;       // number of values
    const float* values;  // count values, owned by the caller
};
static_assert(sizeof(BVH_FRAME) == 16, "BVH_FRAME layout");

struct BVH_POSITION {
    float x, y, z;
};
static_assert(sizeof(BVH_POSITION) == 12, "BVH_POSITION layout");

struct BVH_STICKCONTACT {
    float x, y, z;      // metres
    uint8_t inContact;  // non-zero = in contact
    uint8_t pad[3];
};
static_assert(sizeof(BVH_STICKCONTACT) == 16, "BVH_STICKCONTACT layout");

struct BVH_STICKCONTACT_COLOR {
    float first[3];   // read nowhere
    float second[3];  // the colour applied, RGB 0..1
};
static_assert(sizeof(BVH_STICKCONTACT_COLOR) == 24, "BVH_STICKCONTACT_COLOR layout");
