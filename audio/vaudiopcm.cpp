// vaudio_pcm_t is defined entirely in its header; this unit keeps the
// folder's library non-empty until the rest of the audio code lands and
// checks that the header stands on its own.
#include "vaudiopcm.h"
