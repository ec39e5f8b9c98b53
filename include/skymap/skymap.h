/* skymap: the sky map module's C interface for an embedding app.
 *
 * One module per process, one thread: every call comes from the thread that made the module (the
 * app's GL thread). Per display frame the app feeds what changed (touches, sensors, location),
 * calls skymap_frame() (the logic step; 30 per second is the module's target) and then
 * skymap_render() with its own OpenGL ES 3 context current. Host messages may be sent at any time
 * and are delivered between frames; the module calls back into the app by method name through
 * the host callback ("getFocus", "onInit", "goHome", "requestPermission", ...).
 * Screen coordinates are pixels with the origin at the bottom left, y up.
 *
 * Every call checks its arguments and returns 1 when it took them, 0 when it refused them (a
 * module handle that is not the live one, a call from another thread, NULL, NaN, infinity, a value
 * out of range; frame, render, context_lost and destroy from inside the host callback); a refused
 * call changes nothing. docs/embedding.md has the life cycle, the host calls and the sensor
 * conventions.
 */
#ifndef SKYMAP_SKYMAP_H
#define SKYMAP_SKYMAP_H

#if defined(_WIN32)
#define SKYMAP_API
#else
#define SKYMAP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct skymap_module skymap_module;

/* Zero-initialise it (C: `skymap_options o = {0};`, C++: `skymap_options o = {};`) and set what you need. */
typedef struct skymap_options {
    const char* assets_dir;    /* NULL: SKYMAP_ASSETS, else share/skymap/assets installed beside the library */
    const char* catalog_path;  /* NULL: SKYMAP_CATALOG, else csv.byte in the assets folder */
    const char* data_dir;      /* key-value store folder; NULL: SKYMAP_DATA_DIR or the user's data folder */
    int screen_width;          /* pixels; 0: 1920 */
    int screen_height;         /* pixels; 0: 1080 */
    const char* generated_dir; /* the build-time textures; NULL: generated/ beside the assets folder (or in it) */
    double moment_utc;         /* the moment shown, seconds since 1970-01-01T00:00:00Z; 0: the device clock */
    int moment_held;           /* with moment_utc: 1 the moment stands still, 0 it runs on from there */
    const char* model;         /* "precise" or "classic" astronomy; NULL: SKYMAP_MODEL, else precise */
} skymap_options;

/* The app's side of host calls; arg is NULL when the call has none. */
typedef void (*skymap_host_fn)(const char* method, const char* arg, void* user);

/* NULL when a module already exists or the options are unusable. */
SKYMAP_API skymap_module* skymap_create(const skymap_options* options);
/* Releases the renderer's GL objects, so the context they were made on must be current (after
 * skymap_context_lost nothing is released). */
SKYMAP_API void skymap_destroy(skymap_module* module);

/* The moment the sky is shown for (planning tonight at 21:00, a fixed moment for a test): UTC
 * seconds since 1970-01-01T00:00:00Z, years 1 to 9999; held 1 keeps it there, 0 lets it run on at the
 * device's pace. It replaces the device clock for the whole module (the sky, the rise and set
 * texts, the time shown); the next frame shows it. skymap_use_device_clock goes back to the device. */
SKYMAP_API int skymap_set_moment(skymap_module* module, double utc_seconds, int held);
SKYMAP_API int skymap_use_device_clock(skymap_module* module);

/* Runs one frame. Returns 0 once the host has asked the module to quit (or for a bad handle), 1 otherwise. */
SKYMAP_API int skymap_frame(skymap_module* module);

/* Draws the current frame into `framebuffer` (0: the default framebuffer) of the caller's current
 * OpenGL ES 3 context, width x height pixels from its bottom-left corner; the size also becomes
 * the module's screen size. The first call (and the first after skymap_context_lost) makes the
 * renderer's GL objects on this context. The frame is drawn offscreen, then over the whole
 * target as one opaque quad (colour only: the target's depth and stencil are left as they are);
 * `framebuffer` may be multisampled.
 * GL state: the call leaves the caller's state as it found it, including the framebuffer and
 * renderbuffer bindings (draw and read), read buffer, viewport, scissor box, every enable (blend,
 * depth, cull, scissor, stencil, polygon offset, sample coverage, rasterizer discard, dither,
 * primitive restart), clear colour, depth and stencil, depth range, colour/depth/stencil write masks, depth function, blend
 * function and equation, cull face and front face, current program, vertex array and array buffer
 * (and vertex array 0's element buffer), active texture, the 2D texture and sampler bindings of
 * units 0-7, current values of vertex attributes 0-6, pixel pack/unpack parameters and buffers.
 * Not saved: the contents of the renderer's own objects and GL errors raised before the call
 * (they are cleared). Returns 0 when the context is not ES 3 or the renderer cannot be set up. */
SKYMAP_API int skymap_render(skymap_module* module, unsigned int framebuffer, int width, int height);

/* The context the module drew into is gone (Android's onSurfaceCreated after a pause, a lost WebGL
 * context): its GL objects are forgotten without GL calls and made again by the next skymap_render. */
SKYMAP_API int skymap_context_lost(skymap_module* module);

/* A host message: a method name of the entry ("getFocus", "serchByName", "sendUid", ...) and
 * one text argument (NULL is the empty text). */
SKYMAP_API int skymap_send_message(skymap_module* module, const char* method, const char* arg);

/* fn NULL: no host (calls are dropped). */
SKYMAP_API int skymap_set_host_callback(skymap_module* module, skymap_host_fn fn, void* user);

/* Input for the next frame: finger_id 0..31, x and y finite; key codes of the module's key table. */
enum skymap_touch_phase { SKYMAP_TOUCH_BEGAN = 0, SKYMAP_TOUCH_MOVED = 1, SKYMAP_TOUCH_ENDED = 2, SKYMAP_TOUCH_CANCELED = 3 };
SKYMAP_API int skymap_feed_touch(skymap_module* module, int finger_id, int phase, float x, float y);
SKYMAP_API int skymap_feed_key(skymap_module* module, int key_code, int down);
/* 1..16384 pixels each. */
SKYMAP_API int skymap_feed_screen_size(skymap_module* module, int width, int height);

/* Device sensors for the next frame.
 * Attitude: the rotation from the screen's axes (x right, y up, z out of the screen, as the user
 * holds it) to east-north-up, as a unit quaternion (length 1 +- 0.1; it is normalised). On
 * Android: the rotation vector, remapped for the display rotation with remapCoordinateSystem, as
 * a quaternion; docs/embedding.md shows it for both landscape rotations and for Core Motion.
 * Heading: degrees from magnetic north through east, [0, 360]; accuracy in degrees, negative when
 * unreliable. Location: latitude [-90, 90], longitude [-180, 180] degrees; a fix also means the
 * location service is running. */
SKYMAP_API int skymap_feed_attitude(skymap_module* module, float x, float y, float z, float w);
SKYMAP_API int skymap_feed_heading(skymap_module* module, float magnetic_heading, float accuracy);
SKYMAP_API int skymap_feed_location(skymap_module* module, double latitude, double longitude);

/* Whether the device has a gyroscope (0 or 1; before the first frame: the display switches the
 * attitude mode on at set-up when there is one). Default 1. */
SKYMAP_API int skymap_feed_gyroscope(skymap_module* module, int present);

/* The state of the app's location service. The module starts it when it wants a fix (status
 * INITIALIZING, host call "startLocation") and stops it once it has one (STOPPED, host call
 * "stopLocation"); the app reports RUNNING (or simply a fix), FAILED or STOPPED. */
enum skymap_location_status {
    SKYMAP_LOCATION_STOPPED = 0,
    SKYMAP_LOCATION_INITIALIZING = 1,
    SKYMAP_LOCATION_RUNNING = 2,
    SKYMAP_LOCATION_FAILED = 3
};
SKYMAP_API int skymap_feed_location_status(skymap_module* module, int status);
/* The module's view of the service (an enum skymap_location_status); -1 for a bad handle. */
SKYMAP_API int skymap_location_status(skymap_module* module);

/* The answer to a "requestPermission" host call (the argument is the permission's name, e.g.
 * "android.permission.ACCESS_FINE_LOCATION", "android.permission.CAMERA"); granted 0 or 1. The
 * app may also report a permission before it is asked. */
SKYMAP_API int skymap_feed_permission(skymap_module* module, const char* name, int granted);

/* A camera picture for the calibration view: width x height RGBA pixels, rows top to bottom,
 * `stride` bytes from one row to the next (>= 4 x width), copied before the call returns.
 * rotation: the picture's clockwise rotation in degrees, 0, 90, 180 or 270; mirrored 0 or 1.
 * 1..8192 pixels each way. */
SKYMAP_API int skymap_feed_camera_frame(skymap_module* module, const unsigned char* rgba, int width, int height,
                                        int stride, int rotation, int mirrored);

/* The camera picture as the app's own GL_TEXTURE_2D (a name of the context skymap_render draws
 * into, or of one sharing with it), width x height, bottom row first as GL uploads it; drawn from
 * where it is and never deleted by the module. The app keeps it alive while the calibration view
 * may show it; a new call (or a new RGBA frame) replaces it. On Android a camera's
 * GL_TEXTURE_EXTERNAL_OES must first be drawn into a 2D texture. */
SKYMAP_API int skymap_feed_camera_texture(skymap_module* module, unsigned int texture, int width, int height,
                                          int rotation, int mirrored);

#ifdef __cplusplus
}
#endif

#endif /* SKYMAP_SKYMAP_H */
