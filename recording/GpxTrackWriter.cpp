// The GPX track writer.
