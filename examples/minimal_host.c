/* The shortest correct host: load the graph, negotiate 48000 Hz stereo, create the
   immersive component, send the settings without which it is off, silent or too loud, run
   one second of a -6 dBFS 1 kHz tone through it, print the levels, release everything.
   Build it against the installed package (see CMakeLists.txt in this folder). */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <zqdspapi.h>

#define RATE 48000
#define BLOCK 480
#define SECONDS 1

/* A 24-bit sample sits in the top 24 bits of a 32-bit word: full scale is 2^31. */
static double PeakDbfs(double peak) { return peak > 0.0 ? 20.0 * log10(peak / 2147483648.0) : -200.0; }

static void Notify(void* context, int32_t first, int32_t second, const char* text) {
  (void)context;
  fprintf(stderr, "notification %d %d %s\n", (int)first, (int)second, text ? text : "(none)");
}

/* Parameter payloads are little-endian singles, unaligned: copied byte by byte. */
static int32_t SetFloats(void* graph, int32_t code, const float* values, int count) {
  uint8_t bytes[4 * 24];
  memcpy(bytes, values, 4 * (size_t)count);
  return ZQDSPAPI_SetParameter(graph, 0, code, 0, bytes, 4 * count);
}

int main(void) {
  /* Flags 0: the effect runs in this process, no DSP. */
  void* graph = ZQDSPAPI_Initialize(0, "iSST", "", Notify, NULL, ZQDSPAPI_HOST_STANDALONE);
  if (!graph) {
    fprintf(stderr, "ZQDSPAPI_Initialize failed\n");
    return 1;
  }

  /* Stereo at 48000 Hz is accepted as it is (result 0); the library never checks the
     rate, but the effect runs only when both formats say 48000. */
  ZQStreamFormat input = {2, 0x3, BLOCK, RATE, {0}, {0}};
  ZQStreamFormat output = input;
  if (ZQDSPAPI_IsInputFormatSupported(graph, &input) != 0 || ZQDSPAPI_IsOutputFormatSupported(graph, &output) != 0) {
    fprintf(stderr, "the stereo format was rewritten\n");
  }
  ZQDSPAPI_SetIOFormat(graph, &input, &output);

  /* Component 0 of type 0; CreateComponent reports nothing, so check the first
     parameter call: it returns the bytes it consumed, 0 when there is no component. */
  ZQDSPAPI_CreateComponent(graph, ZQ_COMPONENT_IMMERSIVE, 0, RATE, RATE);
  const float spatialGains[11] = {0.5f, 0.5f, 0.7f, 1.0f, 1.0f, 1.0f, 0.8f, 0.6f, 0.8f, 1.0f, 0.7f};
  /* Threshold dB, ratio, makeup dB. At the default input gain, -14 dB keeps every
     full-scale tone and full-scale noise from clipping and leaves this -6 dBFS tone
     alone (docs/api.md, "The limiter"). */
  const float limiter[3] = {-14.0f, 10.0f, 0.0f};
  const uint8_t on = 1; /* a new component is switched off: code -6 switches it on */
  if (SetFloats(graph, ZQ_IMMERSIVE_SPATIAL_GAINS, spatialGains, 11) != 44 ||
      SetFloats(graph, ZQ_IMMERSIVE_LIMITER, limiter, 3) != 12 ||
      ZQDSPAPI_SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1) != 1) {
    fprintf(stderr, "the component refused its settings\n");
    ZQDSPAPI_Free(graph);
    return 1;
  }

  static int32_t left[BLOCK], right[BLOCK];
  int32_t* channels[2] = {left, right};
  ZQBufferList buffers = {channels};
  const double amplitude = 0.5 * 8388607.0; /* -6 dBFS in 24 bits */
  double peakIn = 0.0, peakOut = 0.0;
  for (int block = 0; block < SECONDS * RATE / BLOCK; ++block) {
    for (int i = 0; i < BLOCK; ++i) {
      const double phase = 2.0 * 3.14159265358979 * 1000.0 * (double)(block * BLOCK + i) / RATE;
      const int32_t sample = (int32_t)lround(amplitude * sin(phase)) * 256;
      left[i] = right[i] = sample;
      if (fabs((double)sample) > peakIn) peakIn = fabs((double)sample);
    }
    ZQStreamFormat in = input, out = output;
    in.FrameCount = out.FrameCount = BLOCK;
    ZQDSPAPI_Process(graph, &buffers, &in, &out);
    /* Levels after the first half second, once the filters have settled. */
    for (int i = 0; block >= RATE / BLOCK / 2 && i < BLOCK; ++i) {
      if (fabs((double)left[i]) > peakOut) peakOut = fabs((double)left[i]);
      if (fabs((double)right[i]) > peakOut) peakOut = fabs((double)right[i]);
    }
  }
  printf("input peak %.2f dBFS\n", PeakDbfs(peakIn));
  printf("output peak %.2f dBFS\n", PeakDbfs(peakOut));

  ZQDSPAPI_DisposeComponent(graph, ZQ_COMPONENT_IMMERSIVE, 0);
  ZQDSPAPI_Free(graph);
  return 0;
}
