// What a click on a line button does, from the line's state alone.
#pragma once

enum class LineClickAction {
    Ignore,       // out of range, inside the click guard, or a state without action
    ShowNotes,    // the answering machine holds the line: show its note
    Dial,         // a free line: the dial edit opens over it
    Answer,       // ringing: hold the others and answer
    Resume,       // held or parked: hold the others and take it back
    Hold,         // connected: hold it
    Free,         // ended or failed: free the line
    ResumeNote,   // a note is pending: hold everything and edit the call note
};

LineClickAction DecideLineClick(int line, int lineCount, bool clickGuard, int machineAnswered, int state);
