# Codecs and the pipeline for the build benchmark.
target_link_libraries(${name} PRIVATE slide_pipeline slide_imaging slide_posix)
