// The logging settings live in the core (core/RecordingServices.h); nothing more is needed here.
