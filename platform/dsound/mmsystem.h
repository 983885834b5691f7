// The WinMM multimedia-file functions (RIFF chunk navigation over buffered
// disk or memory files) and the wave format records, as the system calls
// them. Disk paths go through the Win32 file layer, so they keep their
// backslashes and mixed case. A memory file ("MEM ") reads the caller's
// buffer, which must outlive the file.
#pragma once

#include "platform/win32/Win32Types.h"

using FOURCC = DWORD;
using MMRESULT = UINT;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return FOURCC(uint8_t(a)) | (FOURCC(uint8_t(b)) << 8) | (FOURCC(uint8_t(c)) << 16) | (FOURCC(uint8_t(d)) << 24);
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_BASE = 256;
constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;

// Open flags (only reading is offered).
constexpr DWORD MMIO_READ = 0x00000000u;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000u;
// mmioDescend flags.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

constexpr DWORD MMIO_DEFAULTBUFFER = 8192;

#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif

struct HMMIO__;
using HMMIO = HMMIO__*;
using HPSTR = char*;

// The buffered I/O state of a file. For a memory file the caller gives
// fccIOProc = FOURCC_MEM, pchBuffer and cchBuffer; mmioGetInfo hands out the
// I/O buffer's read window (pchNext .. pchEndRead), which the caller reads
// from directly and gives back with mmioSetInfo.
struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    void* pIOProc;
    UINT wErrorRet;
    void* htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;
    HPSTR pchEndRead;
    HPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
using LPMMIOINFO = MMIOINFO*;
using LPCMMIOINFO = const MMIOINFO*;

// A RIFF chunk: its id and data size, the form or list type of "RIFF" and
// "LIST" chunks, and the file offset of its data.
struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;
using LPCMMCKINFO = const MMCKINFO*;

// Null on failure (info->wErrorRet then says why). Without info, or with
// fccIOProc 0, the path is a disk file; with FOURCC_MEM the file is the
// caller's buffer and the path is not used.
HMMIO WINAPI mmioOpenA(LPSTR path, LPMMIOINFO info, DWORD flags);
MMRESULT WINAPI mmioClose(HMMIO file, UINT flags);
// The bytes read (fewer at the end of the file), or -1.
LONG WINAPI mmioRead(HMMIO file, HPSTR buffer, LONG count);
// The new position, or -1 for a position before the start.
LONG WINAPI mmioSeek(HMMIO file, LONG offset, int origin);
// Finds the next chunk from the current position: with MMIO_FINDCHUNK,
// MMIO_FINDRIFF or MMIO_FINDLIST the first whose id (and form type) is
// chunk's; with a parent, only inside the parent's data. Leaves the file at
// the chunk's data (after the form type of "RIFF" and "LIST").
MMRESULT WINAPI mmioDescend(HMMIO file, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags);
// Moves past the end of the chunk, padded to an even size.
MMRESULT WINAPI mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
MMRESULT WINAPI mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT flags);
MMRESULT WINAPI mmioSetInfo(HMMIO file, LPCMMIOINFO info, UINT flags);
// Refills the I/O buffer from where the caller's pchNext stands. At the end
// of the file the window comes back empty (pchNext == pchEndRead).
MMRESULT WINAPI mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags);

// Wave formats.
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

struct WAVEFORMAT {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
};

struct PCMWAVEFORMAT {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
};

// cbSize extra bytes follow the record in the same allocation.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;
