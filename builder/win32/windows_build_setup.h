#pragma once
// What a build on Windows takes from the system: the folders under the user's documents
// folder, the temporary folder, the primary display's size, and the stop event.

#include <string>
#include <vector>

#include "builder/app/build_pipeline.h"

namespace slide::builder {

inline constexpr char kProductFolderName[] = "Velkar ScreenSaver Builder";
inline constexpr char kOutputFolderName[] = "Screen Saver";

// `text` in the ANSI code page (the narrow names of the Windows programs) as UTF-16.
std::u16string AnsiToUtf16(const std::string& text);

struct PrimaryDisplaySize {
    int32_t width = 0;
    int32_t height = 0;
};
// The primary display's size in real pixels (its current mode): on a screen scaled to 150% or
// 200% too, where this program, which keeps the system's scaling for its window, is told a
// smaller screen by the screen metrics.
PrimaryDisplaySize ReadPrimaryDisplaySize();

// Fills the request for a build of `photos` named `nameText`: output folder
// <documents>\Velkar ScreenSaver Builder\Screen Saver\ (the product and output folders are
// created when missing, the documents folder is not), the system's temporary folder, the
// primary display's size read once, the window's pauses, and the name's characters (so that
// a name is checked for what it displays as, whatever the code page). False with a reason when the
// documents or temporary folder cannot be determined.
bool MakeWindowsBuildRequest(const std::string& nameText, const std::vector<PhotoEntry>& photos,
                             int32_t playSeconds, BuildRequest& request, std::string* error);

// The window's stop request: a manual-reset event, tested without waiting and reset when seen.
class EventStopRequest final : public StopRequest {
public:
    EventStopRequest();  // created unsignalled
    ~EventStopRequest() override;
    EventStopRequest(const EventStopRequest&) = delete;
    EventStopRequest& operator=(const EventStopRequest&) = delete;
    void Request();  // sets the event
    bool TestAndReset() override;
    void* Handle() const { return event_; }

private:
    void* event_;
};

}  // namespace slide::builder
