// Where sound files come from: the loose file "wav\name.wav" beside the program,
// else the sound archive.
#pragma once
#include <cstdint>

enum class SoundFileRead { Ok, Missing, NoMemory, ShortRead };

// Reads the whole file into a new[] image that the caller then owns. A file that
// gives fewer bytes than its size is a failed read, never a partly filled image.
SoundFileRead ReadSoundFile(const char* path, uint8_t** image, uint32_t* size);
