/* skymap: the sky map module's C interface for an embedding app.
 *
 * One module per process. Everything runs on the caller's thread: call skymap_frame() once per
 * display frame (30 per second is the module's target). Host messages may be sent at any time
 * and are delivered between frames; the module calls back into the app by method name through
 * the host callback ("getFocus", "onInit", "goHome", "playVoice", ...).
 * Screen coordinates are pixels with the origin at the bottom left, y up.
 */
#ifndef SKYMAP_SKYMAP_H
#define SKYMAP_SKYMAP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct skymap_module skymap_module;

typedef struct skymap_options {
    const char* assets_dir;   /* NULL: built-in default or SKYMAP_ASSETS */
    const char* catalog_path; /* NULL: csv.byte in the assets folder or SKYMAP_CATALOG */
    const char* data_dir;     /* key-value store folder; NULL: SKYMAP_DATA_DIR or the user's data folder */
    int screen_width;         /* pixels; 0: 1920 */
    int screen_height;        /* pixels; 0: 1080 */
} skymap_options;

/* The app's side of host calls; arg is NULL when the call has none. */
typedef void (*skymap_host_fn)(const char* method, const char* arg, void* user);

/* NULL when a module already exists or the options are unusable. */
skymap_module* skymap_create(const skymap_options* options);
void skymap_destroy(skymap_module* module);

/* Runs one frame. Returns 0 once the host has asked the module to quit, 1 otherwise. */
int skymap_frame(skymap_module* module);

/* A host message: a method name of the entry ("getFocus", "serchByName", "sendUid", ...) and
 * one text argument (NULL is the empty text). Returns 0 on bad arguments. */
int skymap_send_message(skymap_module* module, const char* method, const char* arg);

void skymap_set_host_callback(skymap_module* module, skymap_host_fn fn, void* user);

/* Input for the next frame. */
enum skymap_touch_phase { SKYMAP_TOUCH_BEGAN = 0, SKYMAP_TOUCH_MOVED = 1, SKYMAP_TOUCH_ENDED = 2, SKYMAP_TOUCH_CANCELED = 3 };
void skymap_feed_touch(skymap_module* module, int finger_id, int phase, float x, float y);
void skymap_feed_key(skymap_module* module, int key_code, int down);
void skymap_feed_screen_size(skymap_module* module, int width, int height);

/* Device sensors for the next frame: the attitude quaternion as the platform's gyroscope reports
 * it, the compass heading in degrees, and a location fix (degrees). */
void skymap_feed_attitude(skymap_module* module, float x, float y, float z, float w);
void skymap_feed_heading(skymap_module* module, float magnetic_heading, float accuracy);
void skymap_feed_location(skymap_module* module, double latitude, double longitude);

#ifdef __cplusplus
}
#endif

#endif /* SKYMAP_SKYMAP_H */
