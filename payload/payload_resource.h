// Where the installer carries its payload archive: resource type 260, name 134,
// language 1024 (neutral language, default sublanguage). The resource scripts
// read this file too (resources/payload.rc), so it holds plain macros only.
#pragma once

#define VT_PAYLOAD_RESOURCE_TYPE 260
#define VT_PAYLOAD_RESOURCE_ID 134
#define VT_PAYLOAD_RESOURCE_LANGUAGE 1024
