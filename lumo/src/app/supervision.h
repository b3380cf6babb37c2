#pragma once

// The once-a-second supervision of the engine's video format code and frame
// rate family: reprograms the output, acknowledges the code to the engine and
// starts and stops decoding.
class supervision {
  public:
    // One pass's decision and paths, on the engine's code and rate flag as
    // read at its start (kept in vid_format).
    void pass();
    bool decoding() const { return enable_decode; }

  private:
    void stop_path();
    void start_path();
    void in_place_path();
    // Programs the output for the pass's code; acknowledges it when accepted.
    bool program_and_acknowledge();

    bool enable_decode = false;
    int vid_format_last = 0;  // the code the output is set up for
    bool m_rate = true;
    bool m_rate_last = true;
};

// Turns the capture request marker into the engine's capture flag.
void take_capture_request();
