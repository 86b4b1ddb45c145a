#pragma once
// What a killed conversion or join leaves in the projects: partial audio files ("*.tmp") beside the
// segment and sentence files, removed when the interface starts.

// Removes partial audio untouched for ten minutes from every project; returns how many files went.
int removeProjectLeftovers();
