// Helpers shared by the files of the sound and voice commands.
#pragma once
#include <cstddef>

constexpr int SOUND_PATH_SIZE = 96;  // "wav\" + a 63-byte name + "-2.wav"

// "wav\<name><suffix>.wav".
void SoundFilePath(char (&path)[SOUND_PATH_SIZE], const char* name, const char* suffix = "");

// Debug: reports each voice file of a plain list that is missing (loose or in
// the sound archive), the player's "-2" recordings included, and ends skip
// mode then. 0 for an empty list, else 1.
int CheckVoiceFiles(const char* list);

// Copies a text cell of `sourceSize` bytes (terminated or not) into a cell of
// `size` bytes, cut to fit; always terminated.
void CopyCell(char* cell, size_t size, const char* source, size_t sourceSize);
