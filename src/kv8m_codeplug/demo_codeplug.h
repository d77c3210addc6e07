#pragma once
#include "kv8m_codeplug/models.h"

namespace kv8m {

// A small, realistic codeplug made in code: analog and DMR channels with tones,
// contacts, group lists, zones, encryption keys and radio settings. The editor
// opens it with --demo and the virtual radio can serve it.
Codeplug make_demo_codeplug();

}  // namespace kv8m
