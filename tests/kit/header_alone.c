/* Compiled by itself, as C and as C++, with nothing on the include path but the
   public header's folder: the header must stand alone and keep the record layout the
   library was built with (the library's own code asserts the same offsets). */
#include <zqdspapi.h>

#define ZQ_KIT_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

ZQ_KIT_CHECK(stream_format_is_32_bytes, sizeof(ZQStreamFormat) == 32);
ZQ_KIT_CHECK(channel_mask_at_4, offsetof(ZQStreamFormat, ChannelMask) == 4);
ZQ_KIT_CHECK(frame_count_at_8, offsetof(ZQStreamFormat, FrameCount) == 8);
ZQ_KIT_CHECK(sample_rate_at_12, offsetof(ZQStreamFormat, SampleRate) == 12);
ZQ_KIT_CHECK(channel_slots_at_16, offsetof(ZQStreamFormat, ChannelSlots) == 16);
ZQ_KIT_CHECK(slot_speakers_at_24, offsetof(ZQStreamFormat, SlotSpeakers) == 24);
ZQ_KIT_CHECK(buffer_list_is_one_pointer, sizeof(ZQBufferList) == sizeof(int32_t**));
ZQ_KIT_CHECK(channels_first, offsetof(ZQBufferList, Channels) == 0);
/* The preset list's entry as the library writes it (the library is 64-bit only). */
#if UINTPTR_MAX > 0xFFFFFFFFu
ZQ_KIT_CHECK(preset_entry_size, sizeof(ZQPresetEntry) == ZQ_PRESET_ENTRY_SIZE);
ZQ_KIT_CHECK(preset_entry_index_at_8, offsetof(ZQPresetEntry, Index) == 8);
ZQ_KIT_CHECK(preset_entry_count_at_12, offsetof(ZQPresetEntry, ValueCount) == 12);
#endif
/* The version is three plain numbers the preprocessor can compare. */
#if !(ZQDSPAPI_VERSION_MAJOR >= 1 && ZQDSPAPI_VERSION_MINOR >= 0 && ZQDSPAPI_VERSION_PATCH >= 0)
#error "the version macros are not numbers"
#endif
/* The built-in equaliser designs initialise the payload of their code. */
static const float zq_kit_designs[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;
ZQ_KIT_CHECK(designs_fill_the_payload, sizeof zq_kit_designs == 96);

/* Every export is declared with the type a host calls it through. */
typedef void* (*InitializeFn)(uint32_t, const char*, const char*, ZQHostCallback, void*, int32_t);
typedef int32_t (*SetParameterFn)(void*, int32_t, int32_t, int32_t, const uint8_t*, int32_t);
typedef int64_t (*ReadWriteDataFn)(void*, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*);
typedef void (*ProcessFn)(void*, ZQBufferList*, ZQStreamFormat*, ZQStreamFormat*);
typedef int32_t (*SendFn)(int32_t, const wchar_t*, const wchar_t*, uint32_t, const void*, uint32_t);
typedef int32_t (*ReceiveFn)(int32_t, const wchar_t*, const wchar_t*, uint32_t, void*, uint32_t);

void zq_kit_take_addresses(void);
void zq_kit_take_addresses(void) {
  InitializeFn initialize = ZQDSPAPI_Initialize;
  SetParameterFn setParameter = ZQDSPAPI_SetParameter;
  ReadWriteDataFn readWriteData = ZQDSPAPI_ReadWriteData;
  ProcessFn process = ZQDSPAPI_Process;
  SendFn send = DSPUAPI_SendParameterData;
  ReceiveFn receive = DSPUAPI_ReceiveParameterData;
  (void)initialize;
  (void)setParameter;
  (void)readWriteData;
  (void)process;
  (void)send;
  (void)receive;
  (void)zq_kit_designs;
}
