/*
 * Destruction runs close, which has no work and returns 0.
 */
#include "engine/RawImageFile.h"

RawImageFile::RawImageFile() = default;

RawImageFile::~RawImageFile()
{
    close();
}

int32_t RawImageFile::close()
{
    return 0;
}
