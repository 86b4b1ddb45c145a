#pragma once
// What a killed installation leaves in the voice store, removed when the interface starts.

// Unpacked packages, staging folders and descriptor temporaries untouched for ten minutes go at once;
// partial downloads, which a later attempt resumes, once they are a day old. Returns how many
// entries were removed.
int removeVoiceStoreLeftovers();
