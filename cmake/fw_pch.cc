// The target that builds the shared precompiled header; nothing of its own.
