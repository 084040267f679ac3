#pragma once

#include <string>
#include <utility>
#include <vector>

#include "station/StationJob.h"

namespace pst::station {

// The image files the job's download sends, by the home folder's [DOWNLOADER] file list of its
// type (of the full type when forced); nothing when the job downloads nothing.
std::vector<std::string> JobImages(const StationJob& job, const std::string& configPath);

// Every problem that would stop the job on a terminal, found without one: the download type
// configured, the image folder and images present and verified, the parameter files present
// and accepted by their pages whole, the PRL file's size and CRC. Empty when there is none.
std::vector<std::string> CheckJob(const StationJob& job, const std::string& configPath);

// What the job does to each terminal, one line per step.
std::vector<std::string> DescribeJob(const StationJob& job, const std::string& configPath);

// SHA-256 of the job file and of every file it uses, in hex: two runs with the same hash did
// the same thing.
std::string JobHash(const StationJob& job, const std::string& configPath);
// The same over (name, path) pairs: each name, then the bytes at its path.
std::string FilesHash(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace pst::station
