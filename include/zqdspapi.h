/**
 * \file zqdspapi.h
 * \brief Zelkav64: the C interface a host uses to drive the immersive speaker virtualiser.
 *
 * Self-contained: needs only the compiler's own headers and compiles as C99 or later
 * and as C++. All integers are little-endian; parameter payloads are unaligned byte
 * strings.
 *
 * The guide is installed beside the library as `share/doc/Zelkav64/api.md` (first
 * sound, the surprises, gain staging, the limiter, the measured figures): read its
 * "First sound" section before the first call. This reference is generated from this
 * header into `share/doc/Zelkav64/reference/index.html` and the man pages of section 3
 * (`man ZQDSPAPI_Process`, `man zqdspapi.h`).
 *
 * Threads, in one rule: a graph has one audio thread, which calls ZQDSPAPI_Process
 * only, and control calls on one graph come from one thread at a time (the host
 * serialises them, as Windows audio hosts do; the library takes no lock for them).
 * Each export's entry says which of its calls may overlap Process.
 */
#ifndef ZQDSPAPI_H
#define ZQDSPAPI_H

#include <stddef.h>
#include <stdint.h>

/** \name Version of this header and of the library built with it
 * The package's CMake and pkg-config versions, the Linux file name
 * (libZelkav64.so.MAJOR.MINOR.PATCH) and the Windows version resource of Zelkav64.dll
 * carry the same numbers. A new minor version adds; only a new major version changes
 * or removes (see CHANGELOG.md).
 * @{ */
#define ZQDSPAPI_VERSION_MAJOR 1 /**< Major version: changes break hosts built against an older one. */
#define ZQDSPAPI_VERSION_MINOR 1 /**< Minor version: additions only. */
#define ZQDSPAPI_VERSION_PATCH 0 /**< Patch version: fixes only. */
/** @} */

/** \cond ZQDSPAPI_INTERNAL */
/* The library defines ZQDSPAPI_BUILDING_LIBRARY while it builds itself; a host does
   not, and so imports the functions. */
#if defined(_WIN32)
#if defined(ZQDSPAPI_BUILDING_LIBRARY)
#define ZQDSPAPI_EXPORT __declspec(dllexport)
#else
#define ZQDSPAPI_EXPORT __declspec(dllimport)
#endif
#elif defined(ZQDSPAPI_BUILDING_LIBRARY)
#define ZQDSPAPI_EXPORT __attribute__((visibility("default")))
#else
#define ZQDSPAPI_EXPORT
#endif
/** \endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** \name Records the host fills
 * @{ */

/**
 * \brief The 32-byte stream format record.
 *
 * The format queries may rewrite it; ZQDSPAPI_Process reads FrameCount, SampleRate and
 * ChannelCount from the records of each call. The effect runs only when the input and
 * the output SampleRate of a Process call are both 48000.
 */
typedef struct ZQStreamFormat {
  int32_t ChannelCount;    /**< Channels in the buffer list; Process uses up to 8. */
  uint32_t ChannelMask;    /**< Speaker position bits, bit 0 front left, bit 1 front right. */
  int32_t FrameCount;      /**< Frames in each channel buffer of this call. */
  int32_t SampleRate;      /**< Hz; never checked, but the effect runs only at 48000. */
  uint8_t ChannelSlots[8]; /**< Written by a rewriting format query: slot of each channel. */
  uint8_t SlotSpeakers[8]; /**< Written by a rewriting format query: position bit + 1 of each slot, 0 for none. */
} ZQStreamFormat;

/**
 * \brief The buffer descriptor of ZQDSPAPI_Process.
 *
 * Processing is in place: the library reads each channel buffer and overwrites it,
 * and keeps no pointer after the call.
 */
typedef struct ZQBufferList {
  /** One pointer per channel, each to FrameCount samples (not interleaved). A sample is
      a 24-bit value in the top 24 bits of a 32-bit word: full scale is 2^31. */
  int32_t** Channels;
} ZQBufferList;

/**
 * \brief One entry of the captured parameter list (ZQ_DATA_PRESET_LIST), 16 bytes.
 *
 * The same layout on every host type; only a graph of host type
 * ZQDSPAPI_HOST_PRESET_CAPTURE with ZQDSPAPI_FLAG_HARDWARE on "iSST" and no DSP
 * transport captures values. On every other graph each entry has an empty Name,
 * its Index and ValueCount 0.
 */
typedef struct ZQPresetEntry {
  /** Zero-terminated 8-bit name of the parameter, in the library's memory (never null).
      Valid until the next capture for that parameter or ZQDSPAPI_Free of the graph;
      copy the text, not the pointer, to keep it. */
  const char* Name;
  int32_t Index;      /**< Catalogue index, 0 to 68, the entry's position in the list. */
  int32_t ValueCount; /**< Values captured for it; read them with ZQ_DATA_PRESET_VALUES. */
} ZQPresetEntry;

/**
 * \brief The host's notification routine, given to ZQDSPAPI_Initialize.
 *
 * Called only for graphs with ZQDSPAPI_FLAG_HARDWARE, from the thread that called
 * ZQDSPAPI_Initialize (during that call) or from the DSP link's own thread:
 * (context, 0, -1, text) reports a failure of the DSP link as an 8-bit text without a
 * line break, valid during the call only; (context, -1, -1, NULL) says that no DSP
 * transport could be created. context is the hostContext given to Initialize. The
 * routine must return promptly and must not call back into the library on the same
 * graph.
 */
typedef void (*ZQHostCallback)(void* context, int32_t first, int32_t second, const char* text);

/** @} */

/** \name Flags of ZQDSPAPI_Initialize (a bit set; other bits are ignored)
 * Flags 0 is the host path: the library processes the audio itself, no DSP is needed.
 * @{ */
#define ZQDSPAPI_FLAG_HARDWARE 0x1u   /**< The DSP renders: the graph starts its DSP link and Process leaves the audio alone. */
#define ZQDSPAPI_FLAG_SIMULATION 0x2u /**< With ZQDSPAPI_FLAG_HARDWARE on "iSST": the DSP module runs in process. */
/** @} */

/** \name Host types of ZQDSPAPI_Initialize
 * @{ */
#define ZQDSPAPI_HOST_STANDALONE 2     /**< Any host but the two below; every other value behaves like 2. */
#define ZQDSPAPI_HOST_APO 3            /**< The system audio engine's effect host; only this type may log. */
#define ZQDSPAPI_HOST_PRESET_CAPTURE 4 /**< Captures parameter values instead of sending them (see ZQPresetEntry). */
/** @} */

/** \name Graph-level parameter codes of ZQDSPAPI_SetParameter (any component id)
 * "Sent" values also go to the DSP when the graph has its DSP link.
 * @{ */
#define ZQ_PARAM_IS_ENABLED (-2)          /**< 1-byte bool, default 1; 0 takes the disabled path (bulk cut only). Sent. */
#define ZQ_PARAM_OUTPUT_LEVEL (-4)        /**< float, sent to the DSP only. */
#define ZQ_PARAM_OUTPUT_GAIN (-5)         /**< float linear gain after the component, default 1.0, saturates at 4. Sent. */
#define ZQ_PARAM_BYPASS_ALL (-18)         /**< 1-byte bool, default 0; 1: Process leaves every sample alone. Sent. */
#define ZQ_PARAM_NO_BULK_CUT (-19)        /**< 1-byte bool, default 0; 1: the disabled path skips the bulk cut. Sent. */
#define ZQ_PARAM_INPUT_GAIN (-22)         /**< float, as ZQDSPAPI_SetInputGain, default 0.5. */
#define ZQ_PARAM_BULK_CUT (-24)           /**< float dB, default -4.8: the gain of the disabled path. Sent. */
#define ZQ_PARAM_SOFT_MUTE_TIME_MS (-27)  /**< float ms, default 50: the DSP's soft-mute ramp time. */
#define ZQ_PARAM_SOFT_MUTE_MIN_GAIN (-28) /**< float, default 0.707: the gain a mute ramps down to. Sent. */
#define ZQ_PARAM_DISABLE_INPUT_GAIN (-29) /**< 1-byte bool, sent to the DSP only. */
#define ZQ_PARAM_SOFT_MUTE_MAX_GAIN (-31) /**< float, default 1.0: the gain an unmute ramps up to. Sent. */
#define ZQ_PARAM_SOFT_MUTE_TYPE (-32)     /**< int32, default 0: the DSP's kind of soft mute. Sent. */
#define ZQ_PARAM_CLEAN_BUFFERS (-33)      /**< int32 (ignored): asks the DSP to clear its buffers. */
/** @} */

/** \name Component type 0, the immersive component, and its parameter codes
 * @{ */
#define ZQ_COMPONENT_IMMERSIVE 0 /**< The only component type; create it as id 0, the only id Process runs. */

#define ZQ_IMMERSIVE_ENABLE (-6)     /**< 1-byte bool, default 0: a new component is off. Sent. */
#define ZQ_IMMERSIVE_LOCK (-9)       /**< 1-byte bool, sent to the DSP only. */
#define ZQ_IMMERSIVE_LEVEL (-12)     /**< float, sent to the DSP only; same as code 1. */
#define ZQ_IMMERSIVE_LEVEL_ALT 1     /**< float, same as code -12. */
#define ZQ_IMMERSIVE_IGNORED_FLOAT 2 /**< float, consumed and ignored. */
#define ZQ_IMMERSIVE_SPATIAL_GAINS 3 /**< 11 floats g0..g10, default 1.0 each: needed for a sane level. Sent. */
#define ZQ_IMMERSIVE_STORED_FLOAT 4  /**< float, stored only. */
#define ZQ_IMMERSIVE_STORED_FLOATS 5 /**< 12 floats, stored only. */
#define ZQ_IMMERSIVE_LIMITER 6       /**< 3 floats: threshold dB, ratio, makeup dB. Until it arrives the output is silent. Sent. */
/** 6 x 4 floats {type, frequency Hz, Q, gain dB}: the equaliser designs. The component
    that receives them uses them at once; they also become the process's designs, which
    every component created later starts from, in any graph and after the graph that
    sent them is freed, until the library is unloaded (components that exist keep
    theirs). Send ZQ_EQUALISER_BUILT_IN_DESIGNS to restore the built-in designs. Sent. */
#define ZQ_IMMERSIVE_EQUALISER 7
#define ZQ_IMMERSIVE_FLAG_8 8 /**< 1-byte bool, stored only. */

/** The 24 floats of ZQ_IMMERSIVE_EQUALISER that the library starts with, as an
    initialiser: `static const float designs[24] = ZQ_EQUALISER_BUILT_IN_DESIGNS;`.
    High shelves at 1 kHz, Q 1 (type 5) of -3 dB (front pair), -4.5 dB (centre) and
    -6 dB (surround pair); pass-through (type 99) for the direct and final filters. */
#define ZQ_EQUALISER_BUILT_IN_DESIGNS                                                                  \
  {                                                                                                    \
    5.0f, 1000.0f, 1.0f, -3.0f, 5.0f, 1000.0f, 1.0f, -4.5f, 5.0f, 1000.0f, 1.0f, -6.0f, 99.0f, 0.0f,   \
        0.0f, 0.0f, 99.0f, 0.0f, 0.0f, 0.0f, 99.0f, 0.0f, 0.0f, 0.0f                                   \
  }

/** The chain's latency at 48000 Hz in frames: the direct path's delay, where its
    impulse response peaks. The filters add their own group delay on top. */
#define ZQ_CHAIN_LATENCY_FRAMES 55
/** @} */

/** \name Graph-level types of ZQDSPAPI_ReadWriteData (any component id)
 * Without the DSP link (flags 0) every read gives 0 and every write is dropped, but
 * the output is still written and its size returned.
 * @{ */
#define ZQ_DATA_TRANSFER_RATE (-16)          /**< out: double, the DSP link's transfer rate. */
#define ZQ_DATA_PRESET_LIST (-24)            /**< in: nothing (out: int32 count, 69) or int32 n (out: min(n, 69) ZQPresetEntry records). */
#define ZQ_DATA_PRESET_VALUES (-25)          /**< in: int32 index, int32 count; out: up to count int32 captured values. */
#define ZQ_DATA_SOFT_MUTE (-30)              /**< in: 1-byte bool (1 mute, 0 unmute); waits up to 2 s for the DSP queue. */
#define ZQ_DATA_SOFT_MUTE_IS_MUTED (-31)     /**< out: 1-byte bool. */
#define ZQ_DATA_MODULE_VERSION (-32)         /**< out: int32, the DSP module's version. */
#define ZQ_DATA_DSP_CYCLE_COUNT (-33)        /**< out: int32. */
#define ZQ_DATA_DSP_FRAME_COUNT (-34)        /**< out: int32. */
#define ZQ_DATA_PROCESSED_FIRST_BUFFER (-35) /**< out: 1-byte bool. */
#define ZQ_DATA_INPUT_LEVEL_METERS (-36)     /**< out: 2 floats, left and right. */
#define ZQ_DATA_OUTPUT_LEVEL_METERS (-37)    /**< out: 2 floats, left and right. */
#define ZQ_DATA_CAPTURE_LEVEL_METERS (-38)   /**< in: 1-byte bool: the DSP's meters on or off. */
#define ZQ_DATA_BYTES_SENT_COUNTER (-39)     /**< in: int32 (set) or a NULL input (read: out int32). */
#define ZQ_DATA_BYTES_RECEIVED_COUNTER (-40) /**< As ZQ_DATA_BYTES_SENT_COUNTER. */
#define ZQ_DATA_SEND_BYTES_RECEIVED (-41)    /**< in: int32; waits up to 2 s for the DSP queue. */
#define ZQ_DATA_SEND_BYTES_SENT (-42)        /**< in: int32; waits up to 2 s for the DSP queue. */
#define ZQ_DATA_BYTES_RECEIVED_STATS (-43)   /**< out: 3 int32; waits up to 2 s for the DSP queue. */
#define ZQ_DATA_BYTES_SENT_STATS (-44)       /**< out: 3 int32; waits up to 2 s for the DSP queue. */

/** Size in bytes of one ZQPresetEntry (the library is 64-bit only). */
#define ZQ_PRESET_ENTRY_SIZE 16
/** @} */

/** \name The exports
 * Every pointer argument may be null unless said otherwise; a null graph makes every
 * call do nothing and return 0. Nothing is thrown out of the library.
 * @{ */

/**
 * \brief Creates a graph.
 * \param flags ZQDSPAPI_FLAG_HARDWARE and ZQDSPAPI_FLAG_SIMULATION, or 0 for the host path.
 * \param platformName "iSST" (exactly) or any other text for the USB board platform; UTF-8, may be null, not kept.
 * \param commandLine Space-separated `key:value` tokens (presetver:, oepid:, iepid:, ohid:); UTF-8, may be null, not kept.
 * \param hostCallback The notification routine, or null; kept and called until ZQDSPAPI_Free returns.
 * \param hostContext Handed back to hostCallback as it is; kept as long as the routine.
 * \param hostType ZQDSPAPI_HOST_STANDALONE, ZQDSPAPI_HOST_APO or ZQDSPAPI_HOST_PRESET_CAPTURE.
 * \return The new graph, or null only when memory runs out. Failures of the DSP link
 *         never fail this call; they reach hostCallback. Release it with ZQDSPAPI_Free.
 *
 * Thread: any, but never two Initialize calls at once in one process (they share
 * process-wide tables). A graph on the USB board platform with the hardware flag pins
 * the library in the process: it is not unloaded afterwards.
 */
ZQDSPAPI_EXPORT void* ZQDSPAPI_Initialize(uint32_t flags, const char* platformName, const char* commandLine,
                                          ZQHostCallback hostCallback, void* hostContext, int32_t hostType);

/**
 * \brief Disposes the components left, stops the DSP link and releases the graph.
 * \param graph The graph; invalid afterwards. Null: nothing.
 *
 * Thread: the control thread, after the last Process call on the graph has returned
 * and with no other call on the graph running. Waits up to 4 s for the DSP link's
 * thread to send what is queued.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_Free(void* graph);

/**
 * \brief Creates a component in a slot of the graph.
 * \param graph The graph.
 * \param componentType ZQ_COMPONENT_IMMERSIVE; any other type creates nothing, silently.
 * \param componentId Slot 0 to 99; only component 0 is processed. Another id creates nothing, silently.
 * \param sampleRate The rate the limiter's time constants are computed for: pass 48000.
 * \param recordSampleRate Stored only.
 *
 * No result: check the first ZQDSPAPI_SetParameter on the component, which returns 0
 * when there is none. Creating into an occupied slot replaces the component without
 * disposing it: dispose first. A new component is off (ZQ_IMMERSIVE_ENABLE) and silent
 * until its limiter setting (ZQ_IMMERSIVE_LIMITER) arrives.
 *
 * Thread: the control thread. Fenced against Process: waits for a running Process call
 * to return (at most one buffer); a Process call meanwhile leaves its buffer untouched.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_CreateComponent(void* graph, int32_t componentType, int32_t componentId,
                                              int32_t sampleRate, int32_t recordSampleRate);

/**
 * \brief Releases the component in a slot.
 * \param graph The graph.
 * \param componentType The component's type; an unknown type does nothing.
 * \param componentId The slot; an empty slot does nothing.
 *
 * Thread: the control thread; fenced against Process as ZQDSPAPI_CreateComponent is.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_DisposeComponent(void* graph, int32_t componentType, int32_t componentId);

/**
 * \brief Asks a component to clear its filter, limiter and delay state at its next block.
 * \param graph The graph.
 * \param componentId The slot, or -1 for every component; an empty slot does nothing.
 *
 * Thread: the control thread; may overlap Process, which applies it.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_Clear(void* graph, int32_t componentId);

/**
 * \brief Housekeeping when convenient (once a second, say): updates the DSP link's transfer rate.
 * \param graph The graph. Without the DSP link it changes nothing.
 *
 * Thread: the control thread; may overlap Process.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_OnIdle(void* graph);

/**
 * \brief Runs one buffer through the graph, in place.
 * \param graph The graph.
 * \param buffers The channel buffers; read and overwritten. Not kept.
 * \param inputFormat The input format of this call; not kept.
 * \param outputFormat The output format of this call; its FrameCount is the frame count. Not kept.
 *
 * Channels 0 and 1 always, up to max(input, output ChannelCount) and at most 8. Every
 * sample is left as it was when an argument or a named channel's pointer is null, a
 * component is being created or disposed, the graph has ZQDSPAPI_FLAG_HARDWARE, or
 * ZQ_PARAM_BYPASS_ALL is set. The effect adds ZQ_CHAIN_LATENCY_FRAMES of latency.
 *
 * Thread: the graph's audio thread only. Allocates nothing, locks nothing, waits for
 * nothing and logs nothing.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_Process(void* graph, ZQBufferList* buffers, ZQStreamFormat* inputFormat,
                                      ZQStreamFormat* outputFormat);

/**
 * \brief Sets one value of the graph or of a component.
 * \param graph The graph.
 * \param componentId The component a component code goes to; graph-level codes (ZQ_PARAM_*) ignore it.
 * \param paramId A ZQ_PARAM_* code, or a code of the component's type (ZQ_IMMERSIVE_*).
 * \param channel Not used by any code.
 * \param data The little-endian payload, read unaligned; not kept. Null counts as empty.
 * \param dataSize The payload's size in bytes; 0 or less counts as empty.
 * \return The bytes consumed; 0 (and nothing changes) for a payload shorter than the
 *         code needs, an unknown code or an empty slot.
 *
 * Thread: the control thread; may overlap Process, which picks the value up at its
 * next block (a set of filter, limiter or gain values arrives whole).
 */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetParameter(void* graph, int32_t componentId, int32_t paramId, int32_t channel,
                                              const uint8_t* data, int32_t dataSize);

/**
 * \brief Sets the input gain of the front pair, the same as ZQ_PARAM_INPUT_GAIN.
 * \param graph The graph.
 * \param gain The gain; channels 0 and 1 are multiplied by 0.25 x gain before the
 *        component (default 0.5, so x 0.125). The factor saturates at 4 (gain 16).
 *
 * Thread: the control thread; may overlap Process.
 */
ZQDSPAPI_EXPORT void ZQDSPAPI_SetInputGain(void* graph, float gain);

/**
 * \brief Reads values back, or makes a request that is not a plain setting.
 * \param graph The graph.
 * \param componentId The component a non-graph type goes to (the immersive component answers none).
 * \param type A ZQ_DATA_* type.
 * \param input The type's input, little-endian, read unaligned; not kept.
 * \param inputSize The input's size in bytes.
 * \param output Receives what the type writes; no size is passed, so it must hold that much. Not kept.
 * \return The bytes written to output; 0 when refused (input too short, a null output
 *         for a type that writes, an unknown type, no component).
 *
 * Thread: the control thread; may overlap Process. Some types wait up to 2 s for the
 * DSP queue (see their entries).
 */
ZQDSPAPI_EXPORT int64_t ZQDSPAPI_ReadWriteData(void* graph, int32_t componentId, int32_t type, const uint8_t* input,
                                               int32_t inputSize, uint8_t* output);

/**
 * \brief Offers an input format.
 * \param graph The graph.
 * \param format The proposed format; a format of any other channel count than 2 is
 *        rewritten to stereo (front left + front right, its tables filled). Not kept.
 * \return 0 when accepted as it is, and also for a null format; 1 when rewritten.
 *         SampleRate and FrameCount are never checked or changed.
 *
 * Thread: the control thread; may overlap Process (it touches only the host's record).
 */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsInputFormatSupported(void* graph, ZQStreamFormat* format);

/**
 * \brief Offers an output format, as ZQDSPAPI_IsInputFormatSupported does.
 * \param graph The graph.
 * \param format The proposed format; rewritten to stereo when it is not. Not kept.
 * \return 0 when accepted as it is, and also for a null format; 2 when rewritten.
 *
 * Thread: the control thread; may overlap Process (it touches only the host's record).
 */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_IsOutputFormatSupported(void* graph, ZQStreamFormat* format);

/**
 * \brief Stores copies of both formats in the graph.
 * \param graph The graph.
 * \param inputFormat The input format, copied; when either is null, neither is stored.
 * \param outputFormat The output format, copied; its SampleRate is the rate of the DSP's soft-mute ramp.
 * \return Always 0.
 *
 * Thread: the control thread, while no Process call runs on the graph (before the
 * audio starts, or with it stopped): Process writes the stored formats' frame counts.
 */
ZQDSPAPI_EXPORT int32_t ZQDSPAPI_SetIOFormat(void* graph, ZQStreamFormat* inputFormat, ZQStreamFormat* outputFormat);

/**
 * \brief Sends one raw parameter block to the DSP module, without a graph.
 * \param platformSelector 0 for the iSST DSP, any other value for the ACP DSP.
 * \param moduleGuid The DSP module's GUID, braced registry form; required. Not kept.
 * \param endpointGuid The audio endpoint's GUID in the same form, or null for any endpoint that carries the module. Not kept.
 * \param parameterId The module's parameter id.
 * \param data The block; not kept.
 * \param size The block's size in bytes.
 * \return 0 on success; -1 when no transport could be built; 111 for ACP data above
 *         4092 bytes; E_INVALIDARG (0x80070057) above 64000 bytes on iSST; E_POINTER
 *         (0x80004003) for a null block of non-zero size; otherwise the driver's status.
 *
 * Thread: any; calls may run at the same time, each builds its own connection.
 */
ZQDSPAPI_EXPORT int32_t DSPUAPI_SendParameterData(int32_t platformSelector, const wchar_t* moduleGuid,
                                                  const wchar_t* endpointGuid, uint32_t parameterId, const void* data,
                                                  uint32_t size);

/**
 * \brief Reads one raw parameter block from the DSP module, without a graph.
 * \param platformSelector 0 for the iSST DSP, any other value for the ACP DSP.
 * \param moduleGuid The DSP module's GUID, braced registry form; required. Not kept.
 * \param endpointGuid The audio endpoint's GUID in the same form, or null for any endpoint that carries the module. Not kept.
 * \param parameterId The module's parameter id.
 * \param output Receives the block; left untouched when the call fails. Not kept.
 * \param size The block's size in bytes.
 * \return As DSPUAPI_SendParameterData.
 *
 * Thread: any; calls may run at the same time, each builds its own connection.
 */
ZQDSPAPI_EXPORT int32_t DSPUAPI_ReceiveParameterData(int32_t platformSelector, const wchar_t* moduleGuid,
                                                     const wchar_t* endpointGuid, uint32_t parameterId, void* output,
                                                     uint32_t size);

/** @} */

#ifdef __cplusplus
}
#endif

#endif
