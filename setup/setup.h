// The set-up file reader: the scanner turns the file into tokens, the parser
// checks each statement and hands its values to the firmware's set-up group
// (set-up function 7) as soon as a value is complete.
#pragma once

// The input stream of the scanner: a DOS handle of the set-up file, opened in
// text mode. Starts a new run of the reader: line 1, the seen-sets empty, the
// valid-parameter flag clear.
void setup_input(int handle);

// Reads tokens until the end of the input: 0 when the whole file was
// accepted, 1 when the parse stopped on an error (its diagnostic is on the
// standard error stream). A token buffer overflow ends the program with
// exit code 1.
int setup_parse();

// Set when any statement line has been completed.
bool setup_valid_parameters();
