-- Row-level security, table by table: customer A neither reads nor changes
-- customer B's rows, the public key reads nothing but the published versions,
-- staff read every customer's rows.
begin;
\ir _helpers.psql
select plan(72);

select pg_temp.make_user('aaaaaaaa-0000-4000-8000-00000000000a', 'a@test.invalid');
select pg_temp.make_user('bbbbbbbb-0000-4000-8000-00000000000b', 'b@test.invalid');
select pg_temp.make_user('5aff0000-0000-4000-8000-000000000005', 'staff@test.invalid', true);

-- One row of B's in every table that holds customers' rows.
insert into public.installs (user_id, install_id) values ('bbbbbbbb-0000-4000-8000-00000000000b', 'install-b');
insert into public.usage_events (user_id, event) values ('bbbbbbbb-0000-4000-8000-00000000000b', 'lancement');
insert into public.connection_reports (user_id, ok) values ('bbbbbbbb-0000-4000-8000-00000000000b', true);
insert into public.dtc_reports (user_id, vin) values ('bbbbbbbb-0000-4000-8000-00000000000b', 'VF1AAAAA000000000');
insert into public.debug_reports (user_id, kind) values ('bbbbbbbb-0000-4000-8000-00000000000b', 'erreur');
insert into public.diag_submissions (user_id, path)
  values ('bbbbbbbb-0000-4000-8000-00000000000b', 'bbbbbbbb-0000-4000-8000-00000000000b/x.qemlog');
insert into public.log_profiles (id, user_id, profile)
  values ('for-b', 'bbbbbbbb-0000-4000-8000-00000000000b', '{"id": "qem-for-b", "name": "B"}');
insert into public.qem_vehicles (vin, owner_name) values ('VF1BBBBB000000000', 'B''s name');

-- The tables and the column naming the row's customer.
create temp table owned (tbl text, owner_column text);
insert into owned values
  ('profiles', 'id'), ('installs', 'user_id'), ('usage_events', 'user_id'),
  ('connection_reports', 'user_id'), ('dtc_reports', 'user_id'), ('debug_reports', 'user_id'),
  ('diag_submissions', 'user_id'), ('log_profiles', 'user_id');
grant select on owned to public;

select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a',
                           format('select count(*) from public.%I where %I = %L', tbl, owner_column,
                                  'bbbbbbbb-0000-4000-8000-00000000000b')),
          0::bigint, tbl || ': A reads none of B''s rows')
from owned;

select is(pg_temp.count_as('bbbbbbbb-0000-4000-8000-00000000000b',
                           format('select count(*) from public.%I where %I = %L', tbl, owner_column,
                                  'bbbbbbbb-0000-4000-8000-00000000000b')),
          1::bigint, tbl || ': B reads its own row')
from owned;

select is(pg_temp.count_as('5aff0000-0000-4000-8000-000000000005',
                           format('select count(*) from public.%I where %I = %L', tbl, owner_column,
                                  'bbbbbbbb-0000-4000-8000-00000000000b')),
          1::bigint, tbl || ': staff read B''s row')
from owned;

select is(coalesce(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                                     format('update public.%I set %I = %I where %I = %L', tbl, owner_column,
                                            owner_column, owner_column, 'bbbbbbbb-0000-4000-8000-00000000000b')), 0),
          0::bigint, tbl || ': A changes none of B''s rows')
from owned;

select is(coalesce(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                                     format('delete from public.%I where %I = %L', tbl, owner_column,
                                            'bbbbbbbb-0000-4000-8000-00000000000b')), 0),
          0::bigint, tbl || ': A deletes none of B''s rows')
from owned;

select is(coalesce(pg_temp.count_as(null, format('select count(*) from public.%I', tbl)), 0),
          0::bigint, tbl || ': the public key reads nothing')
from owned;

-- The refusals above left every row of B's in place.
select is((select count(*) from public.profiles where id = 'bbbbbbbb-0000-4000-8000-00000000000b')
          + (select count(*) from public.installs where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b') + (select count(*) from public.usage_events where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b')
          + (select count(*) from public.connection_reports where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b') + (select count(*) from public.dtc_reports where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b')
          + (select count(*) from public.debug_reports where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b') + (select count(*) from public.diag_submissions where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b')
          + (select count(*) from public.log_profiles where id = 'for-b'),
          8::bigint, 'every row of B''s is still there');

-- Writes go through the procedures: a customer inserts no row of their own
-- making, even one that names them.
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                            format('insert into public.%I (user_id) values (%L)', tbl,
                                   'aaaaaaaa-0000-4000-8000-00000000000a')),
          null, tbl || ': A cannot insert directly')
from unnest(array['installs', 'usage_events', 'connection_reports', 'dtc_reports', 'debug_reports',
                  'diag_submissions']) as tbl;

-- The tuned cars name their owners: staff only.
select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a', 'select count(*) from public.qem_vehicles'),
          0::bigint, 'qem_vehicles: a customer reads no tuned car');
select is(coalesce(pg_temp.count_as(null, 'select count(*) from public.qem_vehicles'), 0),
          0::bigint, 'qem_vehicles: the public key reads nothing');
select is(pg_temp.count_as('5aff0000-0000-4000-8000-000000000005',
                           $$select count(*) from public.qem_vehicles where vin = 'VF1BBBBB000000000'$$),
          1::bigint, 'qem_vehicles: staff read the tuned cars');
select is(coalesce(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                                     'update public.qem_vehicles set owner_name = ''x'''), 0),
          0::bigint, 'qem_vehicles: a customer changes no record');

-- The inbox: staff only, customers' own reports included.
select is(pg_temp.count_as('bbbbbbbb-0000-4000-8000-00000000000b', 'select count(*) from public.diag_reports'),
          0::bigint, 'diag_reports: a customer sees no inbox, not even their own report');
select is(coalesce(pg_temp.count_as(null, 'select count(*) from public.diag_reports'), 0),
          0::bigint, 'diag_reports: the public key sees nothing');
select is(pg_temp.count_as('5aff0000-0000-4000-8000-000000000005',
                           $$select count(*) from public.diag_reports
                             where customer_email = 'b@test.invalid' and customer_name = 'Name of b@test.invalid'
                               and status = 'nouveau'$$),
          1::bigint, 'diag_reports: staff see the report with the customer''s name and e-mail');

-- Private bookkeeping is out of the API's reach.
select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a', 'select count(*) from private.handled_requests'),
          null, 'handled_requests: not readable by customers');

-- The published versions are public.
insert into public.app_versions (platform, latest, minimum) values ('test', '2.0.0', '1.0.0');
select is(pg_temp.count_as(null, 'select count(*) from public.app_versions where platform = ''test'''),
          1::bigint, 'app_versions: the public key reads the published versions');
select is(pg_temp.change_as(null, 'update public.app_versions set minimum = ''9.9.9'''),
          null, 'app_versions: the public key changes nothing');
select is(coalesce(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                                     'update public.app_versions set minimum = ''9.9.9'''), 0),
          0::bigint, 'app_versions: a customer changes nothing');

-- Staff: from is_admin (which no customer writes) or the shop's app metadata,
-- never from what a user writes about themselves.
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                            $$update public.profiles set is_admin = true
                              where id = 'aaaaaaaa-0000-4000-8000-00000000000a'$$),
          null, 'profiles: a customer cannot make themselves staff');
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                            $$update public.profiles set name = 'Alice A.', phone = '0600000000'
                              where id = 'aaaaaaaa-0000-4000-8000-00000000000a'$$),
          1::bigint, 'profiles: a customer changes their own name and phone');
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                            $$update public.profiles set name = 'renamed'
                              where id = 'bbbbbbbb-0000-4000-8000-00000000000b'$$),
          0::bigint, 'profiles: a customer cannot rename another');
select is(pg_temp.change_as('aaaaaaaa-0000-4000-8000-00000000000a',
                            $$update public.profiles set email = 'x@test.invalid'
                              where id = 'aaaaaaaa-0000-4000-8000-00000000000a'$$),
          null, 'profiles: the e-mail is the authentication service''s');
update auth.users set raw_user_meta_data = '{"qem_role": "staff", "is_admin": true, "role": "staff"}'
  where id = 'aaaaaaaa-0000-4000-8000-00000000000a';
select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a', 'select count(*) from public.qem_vehicles'),
          0::bigint, 'user metadata claiming staff makes no one staff');
update auth.users set raw_app_meta_data = '{"provider": "email", "qem_role": "staff"}'
  where id = 'aaaaaaaa-0000-4000-8000-00000000000a';
select is(pg_temp.count_as('aaaaaaaa-0000-4000-8000-00000000000a',
                           $$select count(*) from public.qem_vehicles where vin = 'VF1BBBBB000000000'$$),
          1::bigint, 'the shop''s app-metadata role makes staff');

select * from finish();
rollback;
