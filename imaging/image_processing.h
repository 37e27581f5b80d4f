// Image processing for textures: grey to true colour, resampling and palette mapping.
//
// All operations treat alpha as coverage: colour is averaged in proportion to alpha, so fully
// transparent pixels never tint visible ones. Inputs are taken by reference and never changed;
// results are new images owned by the caller.
#pragma once

#include "imaging/image.h"

#include <cstdint>

// A Grey image as TrueColour: red = green = blue = the grey byte, alpha kept. Any other kind
// is returned as it is.
Image GreyToTrueColour(const Image& image);

// The entries of `palette` as TrueColour entries: a TrueColour palette is returned unchanged,
// a Grey one converted as GreyToTrueColour does.
Palette PaletteColours(const Palette& palette);

// Resamples a TrueColour (or Grey) image to `width` x `height` by alpha-weighted bilinear
// filtering in 32-bit floating point: the source position of destination column i is
// rx / 2 - 1/2 + i * rx with rx = w / width, accumulated column by column (rows likewise),
// neighbours clamped to the edges, each channel rounded to nearest with ties to even. Made
// for enlarging; shrinking samples the same way without averaging over the covered area.
// The same size gives a copy. Any other kind, or a size below 1, gives an Empty image.
Image Resample(const Image& image, std::int32_t width, std::int32_t height);

// Maps a TrueColour (or Grey) image onto `palette`: each pixel gets the index of the entry
// with the smallest distance (|dR| + |dG| + |dB| + 1) * (|dA| + 1), the lowest index on equal
// distances; every entry takes part. Gives an Indexed image of the same size. An image of any
// other kind, or a palette with no entries or more than 256, gives an Empty image.
Image MapToPalette(const Image& image, const Palette& palette);
