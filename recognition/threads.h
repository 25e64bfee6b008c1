// The engine's own threads (OpenMP), which several workers must not each
// multiply.
#ifndef BRINDLOW_RECOGNITION_THREADS_H_
#define BRINDLOW_RECOGNITION_THREADS_H_

// Makes every recognition run on the calling thread, and on it alone, from
// now on. The setting belongs to the calling thread; other threads keep
// theirs, and no environment variable is read or changed.
void recognizeOnCallingThreadOnly();

#endif  // BRINDLOW_RECOGNITION_THREADS_H_
