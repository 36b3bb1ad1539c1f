// Stand-in for the sibling library ZQCOMN64. What the real library does with its
// handle is outside our system; this one hands out a small instance record and
// appends one line per call to the file named by ZQCOMN64_RECORD, so tests can see
// exactly which entry points were called, with what, and in which order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#define ZQCOMN_EXPORT extern "C" __declspec(dllexport)
#else
#define ZQCOMN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct Instance {
  uint32_t magic = 0x5A51434D;  // "ZQCM"
  char apoType[16] = {};
};

[[maybe_unused]] void Record(const char* format, const void* handle, const char* text) {
  const char* file = std::getenv("ZQCOMN64_RECORD");
  if (!file || !*file) return;
  if (std::FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, format, handle ? "handle" : "null", text ? text : "");
    std::fputc('\n', f);
    std::fclose(f);
  }
}

}  // namespace

// Test variants of a sibling that lacks entry points: ZQCOMN64_PARTIAL keeps only
// Initialize and Free, ZQCOMN64_BARE exports none of the five.
#if !defined(ZQCOMN64_BARE)
ZQCOMN_EXPORT void* ZQAPOCOMAPI_Initialize(void* argument) {
  Record("Initialize(%s)%s", argument, nullptr);
  return new Instance();
}

#if !defined(ZQCOMN64_PARTIAL)
ZQCOMN_EXPORT void* ZQAPOCOMAPI_InitializeEx(void* argument, void*) {
  Record("InitializeEx(%s)%s", argument, nullptr);
  return new Instance();
}
#endif

ZQCOMN_EXPORT void ZQAPOCOMAPI_Free(void* handle) {
  Record("Free(%s)%s", handle, nullptr);
  delete static_cast<Instance*>(handle);
}

#if !defined(ZQCOMN64_PARTIAL)
ZQCOMN_EXPORT void ZQAPOCOMAPI_SetAPOType(void* handle, const char* type) {
  Record("SetAPOType(%s, %s)", handle, type);
  if (auto* instance = static_cast<Instance*>(handle)) {
    std::snprintf(instance->apoType, sizeof instance->apoType, "%s", type ? type : "");
  }
}

ZQCOMN_EXPORT int32_t ZQAPOCOMAPI_SetUserParameter(void* handle, int32_t, const void*, int32_t) {
  Record("SetUserParameter(%s)%s", handle, nullptr);
  return 0;
}
#endif
#endif
