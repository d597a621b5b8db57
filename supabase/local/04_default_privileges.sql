-- A hosted project's defaults for what the migrations create in public: every
-- table, sequence and function is granted to the three API roles, and
-- functions (as everywhere in PostgreSQL) are executable by PUBLIC. The
-- migrations must take back what the API may not do, so they are tested here
-- against the same starting point as on the platform.
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant execute on functions to anon, authenticated, service_role;
