// Whether transcript PDFs carry their structure tags: always, except in the
// render benchmark, which turns them off to measure what tagging costs. Not
// for the application: an untagged transcript is no exhibit this code makes.
#pragma once

namespace quorvel::pdf {

// Turns the tagging of every PDF drawn from now on, on any thread, on or off
// (it starts on).
void setStructureTagging(bool on);

// Whether PDFs are drawn with structure tags.
bool structureTagging();

}  // namespace quorvel::pdf
