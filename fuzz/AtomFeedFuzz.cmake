# The Atom reader parses with tinyxml2.
target_link_libraries(AtomFeedFuzz PRIVATE PkgConfig::TINYXML2)
