// Replaced by the job queue sources.
